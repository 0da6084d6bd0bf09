-- What the Ardour scripts share: a failure that names itself, the step the driver reports when
-- Ardour hangs, and a track with the plug-in.

function fail(message)
    print("FAIL: " .. message)
    io.flush()
    os.exit(1)
end

function step(name)
    print("STEP: " .. name)
    io.flush()
end

-- A stereo track with a tone and the plug-in after it.
function addTrack(name)
    local tracks = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true)
    local track = tracks:front()
    local tone = ARDOUR.LuaAPI.new_luaproc(Session, "SinGen")
    if tone:isnil() then fail("no tone generator") end
    track:add_processor_by_index(tone, 0, nil, true)
    ARDOUR.LuaAPI.set_processor_param(tone, 0, 220)
    ARDOUR.LuaAPI.set_processor_param(tone, 1, -12)
    local effect = ARDOUR.LuaAPI.new_plugin(Session, "Morthwick", ARDOUR.PluginType.VST3, "")
    if effect:isnil() then fail("Ardour did not find the plug-in") end
    track:add_processor_by_index(effect, 1, nil, true)
    return {name = name, track = track, effect = effect, plugin = effect:to_insert():plugin(0)}
end
