#pragma once
// The pictures of the project explorer, drawn here so that they look alike
// at every size: storage, folders, projects in their states, surface and
// borehole tasks, instruments with and without a connection.

#include <QIcon>
#include <QPixmap>

namespace qv {

// The picture at a `TExplorerImage` index; an empty icon out of range.
const QIcon& ExplorerImage(int index);
// The larger picture beside the help text of a tree without storage.
QPixmap ExplorerInfoPicture();

}  // namespace qv
