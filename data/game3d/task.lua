-- Task: script threads that repeat a function while enabled. Task._Desc maps a task name to the name of a
-- global function, Task._Inst a thread id to its task object {name, actor_uid, _enabled, _thread_id, _func,
-- is_enabled, wait, wait_for, enable, behaviour}. A task starts disabled; enable resumes or suspends its
-- thread. The tables are made only when there are none yet, so running this chunk again keeps the
-- registered tasks and the running instances.

if Task == nil then
    Task = {}
end
if Task._Desc == nil then
    Task._Desc = {}
end
if Task._Inst == nil then
    Task._Inst = {}
end

-- What ScriptThread.Create gives when it could not make a thread.
local NoThread = 4294967295

local function task_is_enabled(self)
    return self ~= nil and self._enabled == true
end

-- Waits in the task's thread; a thread being terminated ends here. Tasks made from a function clear their
-- _thread_id first.
local function end_if_terminated(self, id, by_func)
    if TerminateCoroutine[id] then
        if by_func then
            self._thread_id = nil
        end
        error("task thread " .. tostring(id) .. " terminated", 0)
    end
end

local function task_wait(self)
    local id, by_func = self._thread_id, self._func ~= nil
    ScriptThread.Wait(id)
    coroutine.yield()
    end_if_terminated(self, id, by_func)
end

local function task_wait_for(self, seconds)
    local id, by_func = self._thread_id, self._func ~= nil
    ScriptThread.WaitFor(id, seconds)
    coroutine.yield()
    end_if_terminated(self, id, by_func)
end

local function task_enable(self, enable)
    self._enabled = enable
    if enable then
        ScriptThread.Resume(self._thread_id)
    else
        ScriptThread.Suspend(self._thread_id)
    end
end

-- A disabled task on the thread, recorded under its id; nil when no thread could be made (the thread
-- service has said why).
local function new_task(name, actor_uid, thread_id, func)
    if thread_id == nil or thread_id == NoThread then
        Error("Task", "no thread for task \"%s\"\n", tostring(name))
        return nil
    end
    local task = {
        name = name,
        actor_uid = actor_uid,
        _enabled = false,
        _thread_id = thread_id,
        _func = func,
        is_enabled = task_is_enabled,
        wait = task_wait,
        wait_for = task_wait_for,
        enable = task_enable,
    }
    Task._Inst[thread_id] = task
    return task
end

function Task.Register(name, function_name)
    Task._Desc[name] = function_name
    Note("Task", "\"%s\" task registered\n", name)
end

function Task.New(name, actor_uid)
    local function_name = Task._Desc[name]
    if function_name == nil then
        Error("Task", "task named \"%s\" not found\n", name)
        return nil
    end
    return new_task(name, actor_uid, ScriptThread.Create(function_name), nil)
end

function Task.NewByFunc(func, function_name, actor_uid)
    local name = "{" .. tostring(actor_uid) .. "} " .. tostring(function_name)
    return new_task(name, actor_uid, ScriptThread.Create("Task_Runner"), func)
end

-- The thread body of tasks made from a function: the function once per update while the task is enabled.
-- A thread terminated before it first ran ends at once.
function Task_Runner(thread_id)
    if TerminateCoroutine[thread_id] then
        error("task thread " .. tostring(thread_id) .. " terminated", 0)
    end
    local task = Task._Inst[thread_id]
    while task_is_enabled(task) do
        if task._func ~= nil then
            task._func(task)
        end
        task_wait(task)
        if Task._Inst[thread_id] == nil then
            task_wait(task)
        end
    end
end

function Task.Delete(task)
    if type(task) ~= "table" then
        return
    end
    local id = task._thread_id
    if id ~= nil then
        ScriptThread.Destroy(id)
        Task._Inst[id] = nil
    end
    for key in pairs(task) do
        if key ~= "_thread_id" then
            task[key] = nil
        end
    end
end

function Task.Freeze(task)
    ScriptThread.Freeze(task._thread_id)
end

function Task.UnFreeze(task)
    ScriptThread.UnFreeze(task._thread_id)
end

function Task.GetByThreadID(thread_id)
    local task = Task._Inst[thread_id]
    if task == nil then
        Error("Task", "there's no task with thread-id %i\n", thread_id)
    end
    return task
end
