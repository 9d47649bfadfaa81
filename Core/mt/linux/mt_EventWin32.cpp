#include "Core/mt/mt_EventWin32.h"

EventWin32::EventWin32(bool auto_reset) : _auto_reset(auto_reset) {
    if (pthread_mutex_init(&_mutex, nullptr) != 0) {
        error(SystemError, "cannot create event");
        return;
    }
    if (pthread_cond_init(&_cond, nullptr) != 0) {
        pthread_mutex_destroy(&_mutex);
        error(SystemError, "cannot create event");
        return;
    }
    _handle = true;
}

EventWin32::~EventWin32() {
    if (!_handle)
        return;
    pthread_cond_destroy(&_cond);
    pthread_mutex_destroy(&_mutex);
}

void EventWin32::signal() {
    if (!_handle || pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "cannot signal event");
        return;
    }
    _signalled = true;
    const int rc = _auto_reset ? pthread_cond_signal(&_cond) : pthread_cond_broadcast(&_cond);
    pthread_mutex_unlock(&_mutex);
    if (rc != 0)
        error(SystemError, "cannot signal event");
}

void EventWin32::wait() {
    if (!_handle)
        return;
    if (pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "wait for event failed");
        return;
    }
    int rc = 0;
    while (!_signalled && rc == 0)
        rc = pthread_cond_wait(&_cond, &_mutex);
    if (rc == 0 && _auto_reset)
        _signalled = false;
    pthread_mutex_unlock(&_mutex);
    if (rc != 0)
        error(SystemError, "wait for event failed");
}

void EventWin32::reset() {
    if (!_handle || pthread_mutex_lock(&_mutex) != 0) {
        error(SystemError, "cannot reset event");
        return;
    }
    _signalled = false;
    pthread_mutex_unlock(&_mutex);
}
