-- What both Ardour scripts share: a failure that names itself, and the step the driver reports
-- when Ardour hangs.

function fail(message)
    print("FAIL: " .. message)
    io.flush()
    os.exit(1)
end

function step(name)
    print("STEP: " .. name)
    io.flush()
end
