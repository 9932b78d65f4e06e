// Host-side test doubles.
