/*
 * Loads the renderer library at run time and fills the inherited entry points from it; a failed
 * lookup is undone through Unload.
 */
#include "view3d/ui/rendererlib.h"

#include "video/export.h"

TRendererLib::TLoad TRendererLib::Load(const QString& path) {
    Unload();
    lib_.setFileName(path);
    if (!lib_.load()) return TLoad::NotFound;
    if (!Resolve([&](const char* name) { return reinterpret_cast<void*>(lib_.resolve(name)); })) {
        Unload();
        return TLoad::MissingExport;
    }
    return TLoad::Ok;
}

void TRendererLib::Unload() {
    // Cleared before the library goes, so no entry is left pointing into it.
    static_cast<TRendererEntries&>(*this) = TRendererEntries();
    if (lib_.isLoaded()) lib_.unload();
}

QString DefaultRendererPath() { return QString::fromStdString(DefaultRendererFile()); }
