#pragma once

#include <QIcon>

// The picture every category node shows in the tree windows: a closed
// folder, an open one while the node is selected. Location nodes show
// their own stored icon instead.
QIcon CategoryNodeIcon();
