#pragma once
// The renderer library, loaded at run time, and its entry points.
#include <QLibrary>
#include <QString>

#include "view3d/render/exports.h"

class TRendererLib : public TRendererEntries {
public:
    enum class TLoad { Ok, NotFound, MissingExport };
    ~TRendererLib() { Unload(); }

    // Loads the library at path and finds its entry points; when one of the
    // nine is missing it unloads the library again.
    TLoad Load(const QString& path);
    void Unload();
    bool Loaded() const { return lib_.isLoaded(); }

private:
    QLibrary lib_;
};

// Where the program keeps the library: beside itself, or for an installed
// program in its library folder (lib/brovanta).
QString DefaultRendererPath();
