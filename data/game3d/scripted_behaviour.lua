-- ScriptedBehaviour: per-actor behaviours built from registered descriptors of tasks and events.
-- ScriptedBehaviour._Desc maps a descriptor name to its descriptor {name, task, event, start_task,
-- init_behaviour}, ScriptedBehaviour._ActorBhv an actor uid to its behaviour {_uid, _task, _event,
-- enable_task, delete_task, delete_all_tasks, task_enabled}. Messages go to the channel "ScriptedBehaviour".
-- The tables are made only when there are none yet, so running this chunk again keeps what they hold.

if ScriptedBehaviour == nil then
    ScriptedBehaviour = {}
end
if ScriptedBehaviour._Desc == nil then
    ScriptedBehaviour._Desc = {}
end
if ScriptedBehaviour._ActorBhv == nil then
    ScriptedBehaviour._ActorBhv = {}
end
ScriptedBehaviour.ActiveByDefault = true
ScriptedBehaviour.InactiveByDefault = false

local Channel = "ScriptedBehaviour"

local function count_entries(t)
    local n = 0
    if type(t) == "table" then
        for _ in pairs(t) do
            n = n + 1
        end
    end
    return n
end

local function enable_task(self, name, enable)
    local task = self._task[name]
    if task == nil then
        Warning(Channel, "behaviour for actor %u has no task '%s', ignoring enabling\n", self._uid, tostring(name))
        return
    end
    task:enable(enable)
end

local function delete_task(self, name)
    ScriptedBehaviour.DeleteTask(self._uid, name)
end

local function delete_all_tasks(self)
    local names = {}
    for name in pairs(self._task) do
        names[#names + 1] = name
    end
    for _, name in ipairs(names) do
        self:delete_task(name)
    end
end

local function task_enabled(self, name)
    local task = self._task[name]
    return task ~= nil and task:is_enabled()
end

-- A new empty behaviour for the actor, or nil with the warning when it has one already.
local function new_behaviour(actor_uid)
    if ScriptedBehaviour._ActorBhv[actor_uid] ~= nil then
        Warning(Channel, "behaviour for actor %u already exists, aborting creation\n", actor_uid)
        return nil
    end
    return {
        _uid = actor_uid,
        _task = {},
        _event = {},
        enable_task = enable_task,
        delete_task = delete_task,
        delete_all_tasks = delete_all_tasks,
        task_enabled = task_enabled,
    }
end

function ScriptedBehaviour.Register(desc)
    if type(desc) ~= "table" or desc.name == nil then
        Error(Channel, "desc has no name, aborting registration\n")
        return
    end
    ScriptedBehaviour._Desc[desc.name] = desc
    Note(Channel, "registered \"%s\" behaviour : %u task(s), %u event(s)\n", tostring(desc.name),
         count_entries(desc.task), count_entries(desc.event))
end

function ScriptedBehaviour.New(actor_uid)
    local bhv = new_behaviour(actor_uid)
    if bhv ~= nil then
        ScriptedBehaviour._ActorBhv[actor_uid] = bhv
    end
    return bhv
end

function ScriptedBehaviour.CreateByDesc(actor_uid, desc_name)
    local desc = ScriptedBehaviour._Desc[desc_name]
    if desc == nil then
        Error(Channel, "behaviour-desc named \"%s\" not found, aborting creation\n", tostring(desc_name))
        return nil
    end
    local bhv = new_behaviour(actor_uid)
    if bhv == nil then
        return nil
    end
    local start_task = desc.start_task
    local enabled = start_task == nil
    if type(desc.task) == "table" then
        for name, func in pairs(desc.task) do
            local task = Task.NewByFunc(func, name, actor_uid)
            if task ~= nil then
                task:enable(enabled)
                task.behaviour = bhv
                bhv._task[name] = task
            end
        end
    end
    if start_task ~= nil then
        local task = bhv._task[start_task]
        if task == nil then
            Error(Channel, "%u-behaviour has no start-task named \"%s\"\n", actor_uid, tostring(start_task))
        else
            task:enable(true)
        end
    end
    if type(desc.event) == "table" then
        for name, func in pairs(desc.event) do
            local event = Event.NewByFunc(func, name, actor_uid)
            event.behaviour = bhv
            bhv._event[name] = event
        end
    end
    ScriptedBehaviour._ActorBhv[actor_uid] = bhv
    if desc.init_behaviour ~= nil then
        desc.init_behaviour(bhv)
    end
    return bhv
end

function ScriptedBehaviour.Delete(actor_uid)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not found, ignoring deletion\n", actor_uid)
        return
    end
    for name, task in pairs(bhv._task) do
        Task.Delete(task)
        bhv._task[name] = nil
    end
    for name, event in pairs(bhv._event) do
        Event.Delete(event)
        bhv._event[name] = nil
    end
    for key in pairs(bhv) do
        bhv[key] = nil
    end
    ScriptedBehaviour._ActorBhv[actor_uid] = nil
end

function ScriptedBehaviour.EnsureDeleted(actor_uid)
    if ScriptedBehaviour._ActorBhv[actor_uid] ~= nil then
        ScriptedBehaviour.Delete(actor_uid)
    end
end

-- Calls act(task) for each task of the actor's behaviour, or warns "ignoring <what>" when it has none.
local function each_task(actor_uid, what, act)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not found, ignoring " .. what .. "\n", actor_uid)
        return
    end
    for _, task in pairs(bhv._task) do
        act(task)
    end
end

function ScriptedBehaviour.Disable(actor_uid)
    each_task(actor_uid, "disabling", function(task) task:enable(false) end)
end

function ScriptedBehaviour.Freeze(actor_uid)
    each_task(actor_uid, "freezing", Task.Freeze)
end

function ScriptedBehaviour.UnFreeze(actor_uid)
    each_task(actor_uid, "un-freezing", Task.UnFreeze)
end

function ScriptedBehaviour.AddTask(actor_uid, task_name, enabled)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not exists, aborting add-task\n", actor_uid)
        return
    end
    local task = Task.New(task_name, actor_uid)
    if task ~= nil then
        task:enable(enabled == true)
        task.behaviour = bhv
        bhv._task[task_name] = task
    end
end

function ScriptedBehaviour.DeleteTask(actor_uid, task_name)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not exists, aborting delete-task\n", actor_uid)
        return
    end
    local task = bhv._task[task_name]
    if task ~= nil then
        bhv._task[task_name] = nil
        Task.Delete(task)
    end
end

function ScriptedBehaviour.AddEvent(actor_uid, event_name)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not exists, aborting add-event\n", actor_uid)
        return
    end
    local event = Event.New(event_name, actor_uid)
    if event ~= nil then
        event.behaviour = bhv
        bhv._event[event_name] = event
    end
end

function ScriptedBehaviour.FireEvent(actor_uid, event_name)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not exists, aborting fire-event\n", actor_uid)
        return
    end
    local event = bhv._event[event_name]
    if event == nil then
        Warning(Channel, "%u-behaviour has no event named \"%s\", aborting fire-event\n", actor_uid,
                tostring(event_name))
        return
    end
    event:handle()
end

function ScriptedBehaviour.EnableTask(actor_uid, task_name, enabled)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "behaviour for actor %u not exists, aborting enable-task\n", actor_uid)
        return
    end
    local task = bhv._task[task_name]
    if task == nil then
        Warning(Channel, "%u-behaviour has no task named \"%s\", aborting enable-task\n", actor_uid,
                tostring(task_name))
        return
    end
    task:enable(enabled)
end

-- A task's act is called only when the task has one (game scripts may give it one).
local function act(task, dt)
    if type(task) == "table" and type(task.act) == "function" then
        task:act(dt)
    end
end

function ScriptedBehaviour.UpdateAll(dt)
    for _, bhv in pairs(ScriptedBehaviour._ActorBhv) do
        for _, task in pairs(bhv._task) do
            act(task, dt)
        end
    end
end

function ScriptedBehaviour.Update(actor_uid, task_name, dt)
    local bhv = ScriptedBehaviour._ActorBhv[actor_uid]
    if bhv == nil then
        Warning(Channel, "actor %u not found, aborting Update\n", actor_uid)
        return
    end
    act(bhv._task[task_name], dt)
end

function ScriptedBehaviour.FindByUID(actor_uid)
    return ScriptedBehaviour._ActorBhv[actor_uid]
end
