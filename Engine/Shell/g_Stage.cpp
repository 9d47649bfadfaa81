#include "Engine/Shell/g_Stage.h"

Stage::~Stage() = default;
