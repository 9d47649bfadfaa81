-- The ScriptEnv table: the module loaders for scripts.
ScriptEnv = {
    load_module = function(path)
        return ScriptEnv__load_module(path)
    end,
    ensure_module_loaded = function(path)
        return ScriptEnv__ensure_module_loaded(path)
    end,
}
