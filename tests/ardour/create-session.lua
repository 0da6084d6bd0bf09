-- First Ardour process: a stereo track with the plug-in, a factory program chosen from Ardour's
-- preset list, two controls edited, an Ardour preset saved and loaded back, the session saved.
-- The driver puts `sessionFolder`, `sessionName`, `valuesFile` and steps.lua in front of this file.

local function control(processor, index)
    local value = ARDOUR.LuaAPI.get_processor_param(processor, index, true)
    if value == nil then fail("no control " .. index) end
    return value
end

local function near(a, b) return math.abs(a - b) < 1e-5 end

-- Waits (audio running) until `ready` holds; returns the milliseconds it took, or nil.
local function waitFor(ready, seconds)
    local start = ARDOUR.LuaAPI.monotonic_time()
    while not ready() do
        if ARDOUR.LuaAPI.monotonic_time() - start > seconds * 1e6 then return nil end
        ARDOUR.LuaAPI.usleep(1000)
    end
    return (ARDOUR.LuaAPI.monotonic_time() - start) / 1000
end

step("create session")
AudioEngine:set_backend("Dummy", "", "")
if create_session(sessionFolder, sessionName, 48000) == nil then fail("no session") end

step("add a stereo track with a tone and the plug-in")
local voice = addTrack("Voice")
local track, effect, plugin = voice.track, voice.effect, voice.plugin

-- Layout rows, and Hellhound's values for them (normalised: pitch -14 of +-24 semitones, growl
-- 0.9, rasp 0.5, distortion "Fuzz" of five, reverb mix 0.15).
local pitch, growl, rasp, distType, reverbMix = 1, 7, 8, 11, 42
local program = {[pitch] = 10 / 48, [growl] = 0.9, [rasp] = 0.5, [distType] = 0.25}
if not near(control(effect, pitch), 0.5) then fail("pitch does not start at its default") end

step("choose the factory program Hellhound")
local hellhound = plugin:preset_by_label("Hellhound")
if hellhound == nil or not hellhound.valid then fail("no factory program Hellhound") end
if not plugin:load_preset(hellhound) then fail("the program did not load") end
local waited = waitFor(function()
    for index, value in pairs(program) do
        if not near(control(effect, index), value) then return false end
    end
    return true
end, 10)
if waited == nil then
    fail(string.format("Ardour's controls never showed the program (pitch %.6f, growl %.6f)",
                       control(effect, pitch), control(effect, growl)))
end
print(string.format("Ardour showed the program's values after %.1f ms", waited))

step("edit two controls")
ARDOUR.LuaAPI.set_processor_param(effect, pitch, 0.75)
ARDOUR.LuaAPI.set_processor_param(effect, growl, 0.25)
ARDOUR.LuaAPI.usleep(100000)

step("save an Ardour preset of the plug-in")
plugin:save_preset("Round Trip")
local saved = plugin:preset_by_label("Round Trip")
if saved == nil or not saved.valid then fail("the Ardour preset was not saved") end

step("move the controls (another factory program), then load the Ardour preset back")
local demon = plugin:preset_by_label("Demon")
if demon == nil or not demon.valid then fail("no factory program Demon") end
if not plugin:load_preset(demon) then fail("the program Demon did not load") end
-- Demon's rasp 0.3 and "Wavefold" of five. (Ardour re-applies the two edited controls by itself
-- here: without a window it sends a control's change on to the plug-in only at the next load.)
if waitFor(function() return near(control(effect, rasp), 0.3) and near(control(effect, distType), 1) end,
           10) == nil then
    fail("the program Demon did not move the controls")
end
if not plugin:load_preset(saved) then fail("the Ardour preset did not load") end
if waitFor(function()
    return near(control(effect, pitch), 0.75) and near(control(effect, growl), 0.25) and
               near(control(effect, distType), 0.25) and near(control(effect, rasp), 0.5)
end, 10) == nil then
    fail(string.format("the Ardour preset did not come back (pitch %.6f, growl %.6f)",
                       control(effect, pitch), control(effect, growl)))
end

step("audio passes")
ARDOUR.LuaAPI.usleep(300000)
local level = track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)
print(string.format("output peak %.1f dBFS", level))
if not (level > -60 and level < 6) then fail("no sound out of the track: " .. level) end

step("save the session")
local values = io.open(valuesFile, "w")
for index = 0, 63 do values:write(string.format("%d %.9f\n", index, control(effect, index))) end
values:close()
if Session:save_state("", false, false, false, false, false) ~= 0 then fail("session not saved") end
close_session()
print("DONE")
