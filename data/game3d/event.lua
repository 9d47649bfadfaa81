-- Event: named script event handlers. Event._Func maps an event name to its handler; an event object
-- {name, actor_uid, _func, handle, behaviour} calls its handler with itself. The table is made only when
-- there is none yet, so running this chunk again keeps what was registered.

if Event == nil then
    Event = {}
end
if Event._Func == nil then
    Event._Func = {}
end

local function event_handle(self)
    if self._func ~= nil then
        self._func(self)
    end
end

local function new_event(func, name, actor_uid)
    return {name = name, actor_uid = actor_uid, _func = func, handle = event_handle}
end

function Event.Register(name, func)
    Event._Func[name] = func
    Note("Event", "\"%s\" event registered\n", name)
end

function Event.New(name, actor_uid)
    local func = Event._Func[name]
    if func == nil then
        Error("Event", "event named \"%s\" not found\n", name)
        return nil
    end
    return new_event(func, name, actor_uid)
end

function Event.NewByFunc(func, name, actor_uid)
    return new_event(func, name, actor_uid)
end

function Event.Delete(event)
    if type(event) ~= "table" then
        return
    end
    for key in pairs(event) do
        event[key] = nil
    end
end
