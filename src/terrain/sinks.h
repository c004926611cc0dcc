#pragma once
// Check-then-remove steps of the two sink methods: check the field for sinks and,
// when there are any, remove them recursively.
class Grid;

void checkThenRemoveSinks(Grid& grid, int field, double increment, int maxPasses, int verbose);
void checkThenRemoveSinks2(Grid& grid, int field, double increment, int maxPasses, int verbose);
