// Module start-up: registers the reverb's classes when the module is loaded.
