#pragma once
// Which style a shortcut of ours may take for granted.
#include <QStyle>
#include <cstring>

// True for Qt's Fusion style itself: not a proxy, a style sheet's or a
// style derived from it, whose drawing may differ.
inline bool IsFusionStyle(const QStyle* style) {
    return style && std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}
