#include "Core/base/mt_Mutex.h"

#include "Core/base/Debug.h"

namespace {

void init_recursive(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

} // namespace

Mutex::Mutex() {
    init_recursive(&_mutex);
}

Mutex::~Mutex() {
    pthread_mutex_destroy(&_mutex);
}

void Mutex::lock() {
    pthread_mutex_lock(&_mutex);
}

void Mutex::unlock() {
    pthread_mutex_unlock(&_mutex);
}

CriticalSection::CriticalSection(const char*) : _pointer(&_section) {
    init_recursive(&_section);
}

CriticalSection::~CriticalSection() {
    if (_pointer)
        pthread_mutex_destroy(_pointer);
    _pointer = nullptr;
    Debug::output_debug_string("CriticalSection::~CriticalSection()\n");
}

void CriticalSection::lock() {
    if (_pointer)
        pthread_mutex_lock(_pointer);
}

void CriticalSection::unlock() {
    if (_pointer)
        pthread_mutex_unlock(_pointer);
}
