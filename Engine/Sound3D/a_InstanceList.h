// The list of every live object of a kind that the 3D audio world drives once per frame: objects enter it
// when they are constructed and leave it when they are destroyed, the others keeping their order.
#pragma once

#include "Core/ct/Array.h"

template <class T> class InstanceList {
public:
    Array<T*>& items() { return _items; }
    void add(T* item) { _items.push_back(item); }
    void remove(T* item) {
        for (T*& entry : _items) {
            if (entry == item) {
                _items.erase(&entry);
                return;
            }
        }
    }
    // Destroys every object, last first; each destructor takes its object out, so the list ends empty.
    void delete_all() {
        while (_items.count())
            delete _items[_items.count() - 1];
    }

private:
    Array<T*> _items;
};
