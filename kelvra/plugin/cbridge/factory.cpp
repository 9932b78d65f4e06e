// Module exports.
