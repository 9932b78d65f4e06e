-- An LV2 plug-in in Ardour 7, driven headless by tools/ci/hosts.sh through luasession, with the
-- helpers of ../shared/ardourhost (probe_common.lua: parameters, export).
--   PROBE_MODE=render: a new session with one stereo track [Probe Test Player -> plug-in],
--     the plug-in loaded by URI (found along LV2_PATH, no scan), PROBE_PARAMS set, the master
--     bus exported, the session saved (Ardour keeps the plug-in's state in state1/state.ttl).
--   PROBE_MODE=reload: the saved session in a fresh process, the plug-in's values read back
--     and checked against PROBE_EXPECT, the master bus exported again, the session saved again.
-- Environment as for the shared scripts: PROBE_ARDOUR_HOME, PROBE_SESSION_DIR, PROBE_PLUGIN
-- (the URI), PROBE_PARAMS / PROBE_EXPECT ("Label=value;..."), PROBE_SECONDS, PROBE_EXPORT_DIR,
-- PROBE_EXPORT_NAME, PROBE_PRESET.
local C = dofile (os.getenv ("PROBE_ARDOUR_HOME") .. "/lua/probe_common.lua")

local mode = C.env ("PROBE_MODE")
local sessdir = C.env ("PROBE_SESSION_DIR")
local seconds = tonumber (C.env ("PROBE_SECONDS", "3"))

local function lv2_proc (route)
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then return nil end
		local pi = proc:to_insert ()
		if not pi:isnil () and pi:type () == ARDOUR.PluginType.LV2 then return proc end
		i = i + 1
	end
end

local proc
if mode == "render" then
	if not create_session (sessdir, "probe", 48000) then C.die ("create_session failed: " .. sessdir) end
	local tl = Session:new_audio_track (2, 2, nil, 1, "FX", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tl:size () ~= 1 then C.die ("new_audio_track failed") end
	local track = tl:front ()
	local player = ARDOUR.LuaAPI.new_luaproc (Session, "Probe Test Player")
	if player:isnil () then C.die ("Lua test player not found") end
	if track:add_processor_by_index (player, 0, nil, true) ~= 0 then C.die ("cannot add test player") end
	proc = ARDOUR.LuaAPI.new_plugin (Session, C.env ("PROBE_PLUGIN"), ARDOUR.PluginType.LV2, "")
	if proc:isnil () then C.die ("Ardour cannot instantiate LV2 plug-in " .. C.env ("PROBE_PLUGIN")) end
	if track:add_processor_by_index (proc, 1, nil, true) ~= 0 then C.die ("cannot add plug-in to track") end
	C.print_params (proc, "PARAM")
	for _, kv in ipairs (C.parse_params (os.getenv ("PROBE_PARAMS"))) do
		local idx = C.param_index (proc, kv.key)
		if not idx then C.die ("no such parameter: " .. kv.key) end
		if not ARDOUR.LuaAPI.set_processor_param (proc, idx, kv.value) then C.die ("cannot set " .. kv.key) end
		print (string.format ("SET index=%d key=%q requested=%.6g", idx, kv.key, kv.value))
	end
else
	if not load_session (sessdir, "probe") then C.die ("load_session failed: " .. sessdir) end
	local track = C.track_by_name ("FX")
	if not track then C.die ("track FX missing after load") end
	proc = lv2_proc (track)
	if not proc then C.die ("LV2 plug-in missing after load") end
	C.print_params (proc, "LOADED")
	local bad = 0
	for _, kv in ipairs (C.parse_params (os.getenv ("PROBE_EXPECT"))) do
		local idx = C.param_index (proc, kv.key)
		if not idx then C.die ("no such parameter: " .. kv.key) end
		local v, _ = ARDOUR.LuaAPI.get_processor_param (proc, idx, true)
		local ok = math.abs (v - kv.value) <= 1e-4
		if not ok then bad = bad + 1 end
		print (string.format ("EXPECT index=%d key=%q expected=%.6g got=%.6g %s", idx, kv.key, kv.value, v, ok and "ok" or "MISMATCH"))
	end
	if bad > 0 then C.die (bad .. " value(s) not restored") end
end

local plug = proc:to_insert ():plugin (0)
print (string.format ("PLUGIN name=%q uri=%s", plug:name (), plug:unique_id ()))
C.export (C.env ("PROBE_EXPORT_DIR"), C.env ("PROBE_EXPORT_NAME"), math.floor (seconds * Session:nominal_sample_rate ()), C.env ("PROBE_PRESET"))
if Session:save_state ("", false, false, false, false, false) ~= 0 then C.die ("save_state failed") end
print ("PROBE-OK " .. mode)
Session:close ()
