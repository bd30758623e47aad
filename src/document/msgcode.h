/*
 * Gives names to message type bytes so that code can compare against them.
 */
#pragma once
// The message type codes the program treats specially.
#include <cstdint>

// The values are the bytes stored in messages, so they cannot be renumbered.
enum TMsgCode : int32_t {
    mcBad = 0, mcNop = 1, mcDisconnect = 2, mcUpdateStat = 3, mcVersion = 4, mcSetView = 5,
    mcSound = 6, mcTime = 7, mcPrint = 8, mcStuffText = 9, mcSetAngle = 10, mcServerInfo = 11,
    mcLightStyle = 12, mcUpdateName = 13, mcUpdateFrags = 14, mcClientData = 15, mcStopSound = 16,
    mcUpdateColors = 17, mcParticle = 18, mcDamage = 19, mcSpawnStatic = 20, mcSpawnBinary = 21,
    mcSpawnBaseline = 22, mcTempEntity = 23, mcSetPause = 24, mcSignon = 25, mcCenterPrint = 26,
    mcKilledMonster = 27, mcFoundSecret = 28, mcSpawnStaticSound = 29, mcIntermission = 30,
    mcFinale = 31, mcCDTrack = 32, mcSellScreen = 33, mcCutscene = 34,
    // protocols 666 and 999
    mcSkybox = 37, mcBonusFlash = 40, mcFog = 41, mcSpawnBaseline2 = 42, mcSpawnStatic2 = 43,
    // In protocol 15 these higher numbers are entity updates, so ask IsEntityUpdateIn before
    // comparing.
    mcSpawnStaticSound2 = 44,
};
