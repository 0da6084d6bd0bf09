-- Second Ardour process: the session saved by the first one, reopened. Every control, the preset
-- Ardour last loaded and the sound come back; the session is saved again so that the driver can
-- compare the plug-in's own state with the first save.
-- The driver puts `sessionFolder`, `sessionName`, `valuesFile` and steps.lua in front of this file.

step("reopen the session")
AudioEngine:set_backend("Dummy", "", "")
if load_session(sessionFolder, sessionName) == nil then fail("the session did not open") end
local track = Session:route_by_name("Voice")
if track:isnil() then fail("no track Voice") end
local effect = track:nth_plugin(1)
if effect:isnil() or effect:name() ~= "Morthwick" then fail("the plug-in is not the track's second processor") end
local plugin = effect:to_insert():plugin(0)
ARDOUR.LuaAPI.usleep(300000)

step("every control comes back")
local mismatches = 0
for line in io.lines(valuesFile) do
    local index, expected = line:match("^(%d+) (%S+)$")
    index, expected = tonumber(index), tonumber(expected)
    local value = ARDOUR.LuaAPI.get_processor_param(effect, index, true)
    if value == nil or math.abs(value - expected) > 1e-5 then
        print(string.format("control %d (%s): %s, saved %.6f", index, plugin:parameter_label(index),
                            tostring(value), expected))
        mismatches = mismatches + 1
    end
end
if mismatches > 0 then fail(mismatches .. " controls differ from the saved session") end

step("the preset Ardour last loaded comes back")
local last = plugin:last_preset()
if last == nil or last.label ~= "Round Trip" then
    fail("last preset: " .. (last and tostring(last.label) or "none"))
end

step("audio passes")
local level = track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
print(string.format("output peak %.1f dBFS", level))
if not (level > -60 and level < 6) then fail("no sound out of the track: " .. level) end

step("save the session again")
if Session:save_state("reopened", false, false, false, false, false) ~= 0 then fail("session not saved") end
close_session()
print("DONE")
