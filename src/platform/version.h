#pragma once
// The program's version and licence, as the editor, its About box and the
// command-line tool state them.

inline constexpr const char* kProgramVersion = "0.95beta";
inline constexpr const char* kLicenceId = "GPL-2.0-or-later";
inline constexpr const char* kLicenceNotice =
    "Copyright (C) 2026 the Brovanta developers.\n"
    "License GPLv2+: GNU GPL version 2 or later <https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
