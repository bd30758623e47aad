#pragma once
// The whole document model in one include: message codes, blocks, the load
// log, change notices, the Blocks selection and the document.
#include "document/block.h"
#include "document/changes.h"
#include "document/document.h"
#include "document/loadlog.h"
#include "document/msgcode.h"
#include "document/selection.h"
