#include "Engine/DebugDraw/dbg_WatchList.h"

#include "Engine/DebugDraw/dbg_Draw.h"

DbgWatchList& DbgWatchList::instance() {
    static DbgWatchList list;
    return list;
}

void DbgWatchList::draw() {
    DbgDraw::select_small_font();
}
