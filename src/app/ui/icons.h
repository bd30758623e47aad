#pragma once
// The program's own pictures, drawn in code: the program icon and the tool
// bar buttons.
#include <QIcon>

QIcon AppIcon();

enum class TToolPicture { Open, Save, Cut, Copy, Paste, Insert, Delete, FixTime, Exit };
QIcon ToolIcon(TToolPicture picture);
