#pragma once

// Rounds to a whole number, halves away from zero; zero and not-a-number
// give 0 (a silent sample normalised by its own zero peak stays silent).
double ssround(double x);
