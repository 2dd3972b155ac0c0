/*
 * Turns the program's numeric codes and enumerations into display texts. Each function is a plain
 * switch, and any value without a case yields a text naming the kind of code and its number; this
 * includes gaps between known codes, such as 4 or 13 for arrays.
 */
#include "model/Records.h"

namespace qv {

std::string ArrayCodeToText(int code)
{
    switch (code) {
    case 0: return "Resistance";
    case 1: return "Wenner-alpha";
    case 2: return "Pole-pole";
    case 3: return "Dipole-dipole";
    case 6: return "Pole-dipole";
    case 7: return "Schlumberger";
    case 8: return "Equatorial dipole-dipole";
    case 11: return "General surface array";
    case 12: return "Tomography";
    case 14: return "Potential";
    case 15: return "Multiple gradient array";
    case 16: return "Nested array";
    case 17: return "Reciprocal nested array";
    case 18: return "Gamma";
    case 1001: return "Borehole tomography";
    // The number is appended in decimal, so code 5 gives "Illegal array code value: 5".
    default: return "Illegal array code value: " + std::to_string(code);
    }
}

std::string MeasureModeToText(int code)
{
    switch (code) {
    case 1: return "RES/IP50";
    case 2: return "RES";
    case 3: return "SP";
    case 6: return "RES/IP100";
    default: return "Illegal measure mode value: " + std::to_string(code);
    }
}

std::string TaskModeToText(TTaskMode mode)
{
    switch (mode) {
    case eTaskModeResistivity: return "Resistivity";
    case eTaskModeIP: return "IP";
    // eTaskModeNone is a valid value and reads as "Unknown"; only values outside the enumeration
    // reach the default.
    case eTaskModeNone: return "Unknown";
    default: return "Illegal task mode value: " + std::to_string(int(mode));
    }
}

std::string ActionToText(TKQCAction action)
{
    switch (action) {
    case eActionFileDownload: return "File Download";
    case eActionFileFolder: return "File or folder handling";
    case eActionInternal: return "Internal error";
    case eActionKQComm: return "KQ Communication";
    case eActionDeleteProject: return "Project deletion";
    case eActionProjectDownloadPrepare: return "Preparing project download";
    case eActionError: return "Error handling";
    case eActionNone: return "Undefined";
    // Reached only by a value converted from an int outside the enumerators, for example 8, one
    // past eActionNone.
    default: return "Illegal KQC action value: " + std::to_string(int(action));
    }
}

}  // namespace qv
