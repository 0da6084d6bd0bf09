-- First Ardour process of the rounds where a factory program is chosen while the plug-in is not
-- processed, or saved at once: each round on a track of its own, every round checking Ardour's
-- controls right after the choice against the program's values as a processed instance shows them.
-- Two snapshots are saved at once after their rounds: "running" (the engine running: a processor
-- deactivated, a track made inactive, 20 programs back to back, a program and edits) and "stopped"
-- (Ardour's engine stopped: a program, and eight rounds of a program and five edits). The values
-- each track must come back with are written to `valuesFile` as "snapshot track index value".
-- The driver puts `sessionFolder`, `sessionName`, `valuesFile` and steps.lua in front of this file.

local programNames = {"Init (Clean)", "Demon", "Tibbet's Playhouse", "The Haunting", "Morthwick",
                      "Legion", "Hellhound", "The Entity", "Static From Beyond", "Old Witch",
                      "Siren of the Dead", "Ventriloquist Dummy", "Behind You", "The Drowned",
                      "Found Footage", "Cult Chant", "Wendigo"}
local controlCount = 64

local function controls(effect)
    local values = {}
    for index = 0, controlCount - 1 do
        local value = ARDOUR.LuaAPI.get_processor_param(effect, index, true)
        if value == nil then fail("no control " .. index) end
        values[index] = value
    end
    return values
end

local function differing(effect, expected)
    local now, count, first = controls(effect), 0, nil
    for index = 0, controlCount - 1 do
        if math.abs(now[index] - expected[index]) > 1e-5 then
            count = count + 1
            first = first or index
        end
    end
    return count, first, now
end


local function choose(round, programName)
    local preset = round.plugin:preset_by_label(programName)
    if preset == nil or not preset.valid then fail("no factory program " .. programName) end
    if not round.plugin:load_preset(preset) then fail("the program " .. programName .. " did not load") end
end

-- Ardour's controls must hold `expected` as soon as the choice (and any edits) returned. How long
-- they take if they do not is measured too (up to `seconds`), for the failure's message; every
-- round runs and is saved before the failures end the script.
local failures = {}
local function expectControlsNow(round, expected, what, seconds)
    local count, first, now = differing(round.effect, expected)
    if count == 0 then
        print(string.format("%s: Ardour's controls showed the values at once", what))
        io.flush()
        return
    end
    local start = ARDOUR.LuaAPI.monotonic_time()
    local later = count
    while later > 0 and ARDOUR.LuaAPI.monotonic_time() - start < seconds * 1e6 do
        ARDOUR.LuaAPI.usleep(10000)
        later = differing(round.effect, expected)
    end
    local after = later == 0 and string.format("they did %.0f ms later",
                                               (ARDOUR.LuaAPI.monotonic_time() - start) / 1000)
                  or string.format("%d still differ %d s later", later, seconds)
    failures[#failures + 1] = string.format(
        "%s: %d of %d controls differ right after the choice (control %d: %.6f, the program's %.6f); %s",
        what, count, controlCount, first, now[first], expected[first], after)
    print("ROUND FAILED: " .. failures[#failures])
    io.flush()
end

local written = {}
local function expectBack(snapshot, round, expected)
    for index = 0, controlCount - 1 do
        written[#written + 1] = string.format("%s\t%s\t%d\t%.9f", snapshot, round.name, index, expected[index])
    end
end

-- Five continuous controls (pitch on its 0.1-semitone steps, growl, rasp, wobble, legion), with
-- values of their own for each round.
local function edit(round, number)
    local edits = {[1] = 0.625 + number / 480, [7] = 0.45 + number / 100, [8] = 0.35 + number / 100,
                   [16] = 0.2 + number / 100, [17] = 0.55 + number / 100}
    for index, value in pairs(edits) do ARDOUR.LuaAPI.set_processor_param(round.effect, index, value) end
    return edits
end

local function withEdits(values, edits)
    local result = {}
    for index = 0, controlCount - 1 do result[index] = edits[index] or values[index] end
    return result
end

local function save(snapshot)
    if Session:save_state(snapshot, false, false, false, false, false) ~= 0 then
        fail("snapshot " .. snapshot .. " not saved")
    end
end

step("create session")
AudioEngine:set_backend("Dummy", "", "")
if create_session(sessionFolder, sessionName, 48000) == nil then fail("no session") end

step("each program's values, as Ardour shows them on a track that processes")
local reference = addTrack("Reference")
local program = {}
for _, name in ipairs(programNames) do
    choose(reference, name)
    ARDOUR.LuaAPI.usleep(150000)
    program[name] = controls(reference.effect)
end
if math.abs(program["Hellhound"][1] - 10 / 48) > 1e-5 then fail("the reference does not show Hellhound's pitch") end
reference.effect:deactivate()

local deactivated, inactive, backToBack = addTrack("Deactivated"), addTrack("Inactive"), addTrack("BackToBack")
local runningEdits, stopped = addTrack("RunningEdits"), addTrack("EngineStopped")
local rounds = {}
for number = 1, 8 do rounds[number] = addTrack("Edits" .. number) end
choose(deactivated, "Hellhound")
choose(inactive, "Demon")
choose(stopped, "Legion")
ARDOUR.LuaAPI.usleep(300000)

step("a processor deactivated, Demon chosen")
deactivated.effect:deactivate()
choose(deactivated, "Demon")
expectControlsNow(deactivated, program["Demon"], "processor deactivated, Demon", 3)
expectBack("running", deactivated, program["Demon"])

step("a track made inactive, Legion chosen")
inactive.track:set_active(false, nil)
choose(inactive, "Legion")
expectControlsNow(inactive, program["Legion"], "track inactive, Legion", 3)
expectBack("running", inactive, program["Legion"])

step("a program and five edits on a track that processes, saved at once after the next round")
choose(runningEdits, "Old Witch")
local runningExpected = withEdits(program["Old Witch"], edit(runningEdits, 0))
expectControlsNow(runningEdits, runningExpected, "engine running, Old Witch and five edits", 3)
expectBack("running", runningEdits, runningExpected)

step("20 programs back to back, the snapshot saved at once")
local last
for i = 1, 20 do
    last = programNames[(i * 7) % #programNames + 1]
    choose(backToBack, last)
end
save("running")
expectControlsNow(backToBack, program[last], "20 programs back to back, the last " .. last, 3)
expectBack("running", backToBack, program[last])

step("12 programs chosen on the deactivated processor, ending at Demon, then reactivated")
for i = 1, 11 do choose(deactivated, programNames[(i * 5) % #programNames + 1]) end
choose(deactivated, "Demon")
expectControlsNow(deactivated, program["Demon"], "12 programs while deactivated, Demon", 0)
deactivated.effect:activate()
ARDOUR.LuaAPI.usleep(300000)
expectControlsNow(deactivated, program["Demon"], "reactivated after 12 programs, Demon", 0)
deactivated.effect:deactivate()

step("Ardour's audio engine stopped")
if AudioEngine:stop(false) ~= 0 then fail("the engine did not stop") end
if AudioEngine:running() then fail("the engine still runs") end

step("Wendigo chosen with the engine stopped")
choose(stopped, "Wendigo")
expectControlsNow(stopped, program["Wendigo"], "engine stopped, Wendigo", 1)
expectBack("stopped", stopped, program["Wendigo"])

step("eight rounds of a program and five edits with no audio cycle, the snapshot saved at once")
for number, round in ipairs(rounds) do
    local name = programNames[number + 1]
    choose(round, name)
    local expected = withEdits(program[name], edit(round, number))
    expectControlsNow(round, expected, string.format("round %d, %s and five edits", number, name), 1)
    expectBack("stopped", round, expected)
end
save("stopped")

local file = io.open(valuesFile, "w")
file:write(table.concat(written, "\n"), "\n")
file:close()
close_session()
if #failures > 0 then fail(#failures .. " rounds failed, the first: " .. failures[1]) end
print("DONE")
