-- A snapshot saved by programs-not-processing.lua, reopened in a fresh Ardour process: every
-- control of every track listed for it in `valuesFile` comes back as it was when the program (and
-- the edits) were made, and the snapshot is saved again as `snapshot`-reopened for the driver to
-- compare the plug-in's own states.
-- The driver puts `sessionFolder`, `valuesFile`, `snapshot` and steps.lua in front of this file.

step("reopen the snapshot " .. snapshot)
AudioEngine:set_backend("Dummy", "", "")
if load_session(sessionFolder, snapshot) == nil then fail("the snapshot did not open") end
ARDOUR.LuaAPI.usleep(300000)

step("every control of every round comes back")
local effects, mismatches, checked = {}, {}, 0
for line in io.lines(valuesFile) do
    local saved, trackName, index, expected = line:match("^(%S+)\t(%S+)\t(%d+)\t(%S+)$")
    if saved == snapshot then
        if effects[trackName] == nil then
            local track = Session:route_by_name(trackName)
            if track:isnil() then fail("no track " .. trackName) end
            effects[trackName] = track:nth_plugin(1)
            if effects[trackName]:isnil() then fail("no plug-in on " .. trackName) end
        end
        local value = ARDOUR.LuaAPI.get_processor_param(effects[trackName], tonumber(index), true)
        checked = checked + 1
        if value == nil or math.abs(value - tonumber(expected)) > 1e-5 then
            mismatches[trackName] = (mismatches[trackName] or 0) + 1
        end
    end
end
if checked == 0 then fail("nothing to check in " .. snapshot) end
local failed = false
for trackName, count in pairs(mismatches) do
    print(string.format("%s: %d controls differ from the values at the choice", trackName, count))
    failed = true
end
if failed then fail("controls came back wrong from " .. snapshot) end
print(string.format("%d controls came back from %s", checked, snapshot))

step("save the snapshot again")
if Session:save_state(snapshot .. "-reopened", false, false, false, false, false) ~= 0 then
    fail("snapshot not saved")
end
close_session()
print("DONE")
