#pragma once
// The renderer library, loaded at run time: its nine entry points, looked
// up in the order of kRendererExports.
#include <QLibrary>
#include <QString>

#include "view3d/render/exports.h"

class TRendererLib {
public:
    enum class TLoad { Ok, NotFound, MissingExport };
    ~TRendererLib() { Unload(); }

    // Loads the library at path and finds its entry points; on a missing
    // one it stops looking and unloads the library again.
    TLoad Load(const QString& path);
    void Unload();
    bool Loaded() const { return lib_.isLoaded(); }

    TInit3D Init3D = nullptr;
    TShutdown3D Shutdown3D = nullptr;
    TChangeSize ChangeSize = nullptr;
    TDoRender DoRender = nullptr;
    TSetCamera SetCamera = nullptr;
    TClearEntities ClearEntities = nullptr;
    TAddEntity AddEntity = nullptr;
    TLoadFile LoadFile = nullptr;
    TFreeFile FreeFile = nullptr;
    // Optional: null when the library has them not.
    TAddModel AddModel = nullptr;
    TDrawnMode DrawnMode = nullptr;
    TRenderNote RenderNote = nullptr;
    TSetViewModel SetViewModel = nullptr;
    TSetLightStyle SetLightStyle = nullptr;
    TSetTime SetTime = nullptr;

private:
    QLibrary lib_;
};

// Where the program keeps the library: beside itself, or for an installed
// program in its library folder (lib/brovanta).
QString DefaultRendererPath();
