-- Script(thread_id): the thread object of code that runs in a script thread. wait and wait_for give the
-- frame back to the thread service; a thread that is being terminated while it waits ends there, with its
-- _thread_id cleared. Redefined every time this chunk runs.

local function end_if_terminated(self, id)
    if TerminateCoroutine[id] then
        self._thread_id = nil
        error("thread " .. tostring(id) .. " terminated", 0)
    end
end

local function thread_wait(self)
    local id = self._thread_id
    ScriptThread.Wait(id)
    coroutine.yield()
    end_if_terminated(self, id)
end

local function thread_wait_for(self, seconds)
    local id = self._thread_id
    ScriptThread.WaitFor(id, seconds)
    coroutine.yield()
    end_if_terminated(self, id)
end

Script = function(thread_id)
    return {_thread_id = thread_id, wait = thread_wait, wait_for = thread_wait_for}
end
