#pragma once
// Readers of the two electrode-coordinate file kinds a user imports into a
// task's layouts:
//
// ".xyz": line 1 the number of layouts; then for each layout a name line and
// point lines "index x y z" (tabs or blanks between the fields; the index is
// not used). A line whose first field is not an integer names the next layout.
//
// ".txt": two columns "distance elevation" (X and Z, Y = 0) or, after a header
// "#x y z", three columns "X Y Z"; ";" starts a comment line, "#" a header
// line; a header whose first word begins with "hor" makes the following
// points horizontal coordinates instead of distances along the cable.
//
// Numbers use "." as decimal separator. Both readers take the decoded text of
// the file and throw ECoordinateFileError, naming the line and the problem,
// for anything they cannot read.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/Records.h"

namespace qv {

class ECoordinateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCoordinateFileLayout {
    std::string name;  // the name line as it stands
    TPositionArray points;
};

// The layouts of an ".xyz" text. A tomography task takes two or more layouts,
// any other task exactly one. The count on line 1 must lie between 1 and the
// number of lines after it, and the file must hold that many layouts. Blank
// lines at the end of the text are ignored; a blank line anywhere else is an
// error.
std::vector<TCoordinateFileLayout> ParseXYZCoordinates(std::string_view text, bool tomography);

struct TTXTCoordinates {
    TPositionArray alongCable;  // points read before any "hor" header
    TPositionArray horizontal;  // points read after one
    bool isHorizontal = false;  // a "hor" header was met
    bool threeColumns = false;  // an "x y z" header was met
};

// The points of a ".txt" text. A point line must have exactly the number of
// columns in force (two, or three after an "x y z" header).
TTXTCoordinates ParseTXTCoordinates(std::string_view text);

}  // namespace qv
