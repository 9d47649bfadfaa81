// ListenerList: the listeners of one input device (and of the touch panel), called for each event in
// priority order, highest first, equal priorities in the order they were added.
//
// Listeners may add and remove themselves and others, stop the event, and change priorities from
// inside their callbacks. While a dispatch runs, the entries never move: an addition waits in a pending
// list, a removal leaves an empty entry, and a priority change takes its place in the order when the
// outermost dispatch ends, where everything is put in order at once. So a listener added during an
// event receives the next one, and one removed during an event is not called again.
//
// Main thread only; the list has no lock.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"

template <class L> class ListenerList {
public:
    // The priority every addition gets.
    static constexpr i32 DefaultPriority = 1000;

    ListenerList() = default;
    virtual ~ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Registers the listener with DefaultPriority after those of the same priority. Outside a dispatch
    // a listener already registered is not added again; during one it is added when the dispatch ends,
    // whether or not it is registered (it is then called twice per event). Null is ignored.
    void add(L* listener) {
        if (!listener)
            return;
        if (dispatching()) {
            _pending.push_back(Entry{listener, DefaultPriority});
            return;
        }
        if (find(listener) == Array<Entry>::npos)
            _entries.push_back(Entry{listener, DefaultPriority});
        sort();
    }

    // Unregisters the first entry of the listener; during a dispatch it is not called again from that
    // moment. A listener added during the running dispatch is dropped before it joins. A listener that
    // is not registered is ignored.
    void remove(L* listener) {
        if (!listener)
            return;
        const u32 i = find(listener);
        if (i == Array<Entry>::npos) {
            const u32 p = find_pending(listener);
            if (p != Array<Entry>::npos)
                _pending.erase(_pending.data() + p);
            return;
        }
        if (dispatching()) {
            _entries[i].listener = nullptr;
            return;
        }
        _entries.erase(_entries.data() + i);
        sort();
    }

    // Gives the first entry of the listener a new priority; the order follows at once, or when the
    // outermost dispatch ends. False when the listener is not registered.
    bool set_priority(L* listener, i32 priority) {
        u32 i = find(listener);
        Entry* entry = nullptr;
        if (i != Array<Entry>::npos)
            entry = &_entries[i];
        else if ((i = find_pending(listener)) != Array<Entry>::npos)
            entry = &_pending[i];
        if (!entry)
            return false;
        entry->priority = priority;
        if (!dispatching())
            sort();
        return true;
    }

    // During a dispatch, the listeners after the calling one do not get the current event (of the
    // innermost dispatch when they are nested). Outside a dispatch it does nothing.
    void stop() {
        if (dispatching())
            _stop = true;
    }

    // Calls event (a member of L) with the arguments on every registered listener in order. A dispatch
    // started inside a callback runs over the same entries; the changes made meanwhile take effect when
    // the outermost dispatch ends.
    template <class... P, class... A> void dispatch(void (L::*event)(P...), const A&... args) {
        ++_depth;
        const bool outer_stop = _stop;
        _stop = false;
        for (u32 i = 0; i < _entries.count(); ++i) {
            L* listener = _entries.data()[i].listener;
            if (!listener)
                continue;
            (listener->*event)(args...);
            if (_stop)
                break;
        }
        _stop = outer_stop;
        if (--_depth == 0)
            flush();
    }

    bool dispatching() const { return _depth > 0; }
    // The entries, including those emptied during the running dispatch.
    u32 count() const { return _entries.count(); }

private:
    struct Entry {
        L* listener;
        i32 priority;
    };

    u32 find(const L* listener) const {
        for (u32 i = 0; i < _entries.count(); ++i)
            if (_entries.data()[i].listener == listener)
                return i;
        return Array<Entry>::npos;
    }
    u32 find_pending(const L* listener) const {
        for (u32 i = 0; i < _pending.count(); ++i)
            if (_pending.data()[i].listener == listener)
                return i;
        return Array<Entry>::npos;
    }

    // Drops the emptied entries, appends the pending ones and puts everything in order.
    void flush() {
        for (u32 i = _entries.count(); i-- > 0;)
            if (!_entries.data()[i].listener)
                _entries.erase(_entries.data() + i);
        for (const Entry& e : _pending)
            _entries.push_back(e);
        _pending.clear();
        sort();
    }

    // Stable: neighbours swap only when the first has the strictly lower priority.
    void sort() {
        Entry* e = _entries.data();
        for (u32 end = _entries.count(); end > 1; --end) {
            bool swapped = false;
            for (u32 i = 0; i + 1 < end; ++i) {
                if (e[i].priority < e[i + 1].priority) {
                    const Entry t = e[i];
                    e[i] = e[i + 1];
                    e[i + 1] = t;
                    swapped = true;
                }
            }
            if (!swapped)
                return;
        }
    }

    Array<Entry> _entries;
    Array<Entry> _pending;
    u32 _depth = 0;
    bool _stop = false;
};
