"""Running the real programs from outside. tests/README.md shows how, by example."""
