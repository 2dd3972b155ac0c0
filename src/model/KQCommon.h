#pragma once
// The documents folders, the instrument-address check and the two rounding
// routines used for labels and coordinates.

#include <string>
#include <string_view>

namespace qv {

// The user's documents folder; empty when the system cannot give it.
std::string GetMyDocumentsFolder();
// The shared documents folder (on this system the same as the user's).
std::string GetCommonDocumentsFolder();

// True when the text, without surrounding blanks, is four decimal parts of 1
// to 3 digits separated by dots, each from 0 to 255.
bool IsValidIPAddress(std::string_view text);

// x rounded to n decimals, halves away from zero (10^n taken as 1 for n <= 0).
// Works on the stored double: 1.005 with n 2 gives 1. Non-finite x, and x whose
// scaled value overflows, come back unchanged.
double RoundToDecimals(int n, double x);

// x rounded to n significant digits, halves to even; 0 stays 0. Non-finite x,
// and x whose scale factor overflows or vanishes, come back unchanged.
double RoundToSignificantDigits(int n, double x);

}  // namespace qv
