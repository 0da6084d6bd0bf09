// The stutter step row as the refresh timer lights it, and the regions a tick repaints.

#include "LiveEditorSupport.h"
#include "artwork/ArtworkAtWindowScale.h"

using namespace live;

namespace
{
// Every test starts with the window already open, because SetUp calls open() after the base SetUp
// has run.
class StepLights : public LiveEditorTest
{
protected:
    void SetUp() override
    {
        LiveEditorTest::SetUp();
        open();
    }

    // The recorders come back in the order of ui().stepButtons(), so index i of repaintCounts
    // belongs to cell i.
    std::vector<RepaintRecorder*> recordCells()
    {
        std::vector<RepaintRecorder*> recorders;
        for (auto& cell : ui().stepButtons())
            recorders.push_back(&recordRepaints(cell));
        return recorders;
    }

    // Only whole repaints are counted. If a tick changes cells 3 and 4, the result is sixteen
    // entries that are all 0 except 1 at index 3 and 4.
    static std::vector<int> repaintCounts(const std::vector<RepaintRecorder*>& recorders)
    {
        std::vector<int> counts;
        for (auto* recorder : recorders)
            counts.push_back(recorder->wholeRepaints);
        return counts;
    }

    void setStutterOn(bool on)
    {
        // The toggle state is what the tick reads; the parameter is what a user or host moves.
        setPlainValue(*processor, "stutterOn", on ? 1.0f : 0.0f);
        ui().modules()[0].powerButton.setToggleState(on, juce::dontSendNotification);
    }
};
} // namespace

TEST_F(StepLights, CurrentStepFollowsTheProcessor)
{
    // Steps are indexed 0 to 15, so 5 and 15 test a middle cell and the last cell.
    processor->currentStutterStep = 5;
    ui().tick();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ui().stepButtons()[size_t(i)].isCurrent, i == 5) << "cell " << i;

    processor->currentStutterStep = 15;
    ui().tick();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ui().stepButtons()[size_t(i)].isCurrent, i == 15) << "cell " << i;

    // The stutter is off: no cell is the current one.
    processor->currentStutterStep = -1;
    ui().tick();
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(ui().stepButtons()[size_t(i)].isCurrent) << "cell " << i;
}

TEST_F(StepLights, StepCountSetsTheActiveCells)
{
    // The list ends on 16 again, so cells that were switched off by 1 and 7 must come back on.
    for (const int steps : {16, 1, 7, 16})
    {
        setPlainValue(*processor, "stutterSteps", float(steps));
        ui().tick();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(ui().stepButtons()[size_t(i)].isActive, i < steps)
                << steps << " steps, cell " << i;
    }
}

TEST_F(StepLights, SwitchingStutterRepaintsEveryCellOnceAndASteadyTickNone)
{
    auto cells = recordCells();
    auto& window = recordRepaints(*editor);
    // The expected region is module 0's bounds grown by 16 on each side. For example, 40 - 16 =
    // 24, 600 - 16 = 584, 420 + 32 = 452 and 200 + 32 = 232.
    ui().layout().modules[0].bounds = {40, 600, 420, 200};
    const auto moduleRegion = juce::Rectangle<int>(24, 584, 452, 232);

    // Turning stutter off and ticking first sets up the "off" state the next tick compares
    // against. Clearing the recorders afterwards keeps this tick's repaints out of the counts.
    setStutterOn(false);
    ui().tick();
    for (auto* recorder : cells)
        recorder->clear();

    setStutterOn(true);
    // The window recorder is cleared after the toggle changes and before the tick, so only
    // requests made by the tick are checked.
    window.clear();
    ui().tick();
    EXPECT_EQ(repaintCounts(cells), std::vector<int>(16, 1));
    for (const auto& cell : ui().stepButtons())
        EXPECT_TRUE(cell.isEngaged);
    EXPECT_TRUE(window.asked(moduleRegion));

    for (auto* recorder : cells)
        recorder->clear();
    window.clear();
    // A second tick with no change in between must repaint no cell and must not ask for the module
    // region.
    ui().tick();
    EXPECT_EQ(repaintCounts(cells), std::vector<int>(16, 0));
    EXPECT_FALSE(window.asked(moduleRegion));

    setStutterOn(false);
    window.clear();
    ui().tick();
    EXPECT_EQ(repaintCounts(cells), std::vector<int>(16, 1));
    EXPECT_TRUE(window.asked(moduleRegion));
}

TEST_F(StepLights, OnlyTheCellsThatChangeAreRepainted)
{
    setPlainValue(*processor, "stutterSteps", 16.0f);
    processor->currentStutterStep = 3;
    ui().tick();
    // Recording starts after the first tick, so the repaints from setting step 3 and 16 steps are
    // not counted.
    auto cells = recordCells();

    // The playing step moves from cell 3 to cell 4.
    processor->currentStutterStep = 4;
    ui().tick();
    std::vector<int> expected(16, 0);
    expected[3] = 1;
    expected[4] = 1;
    EXPECT_EQ(repaintCounts(cells), expected);

    // Fewer steps: cells 12 to 15 go inactive.
    for (auto* recorder : cells)
        recorder->clear();
    setPlainValue(*processor, "stutterSteps", 12.0f);
    ui().tick();
    expected.assign(16, 0);
    for (int i = 12; i < 16; ++i)
        expected[size_t(i)] = 1;
    EXPECT_EQ(repaintCounts(cells), expected);
}

TEST_F(StepLights, EveryModuleSwitchedOnIsRepaintedOnceWithItsMargin)
{
    auto& window = recordRepaints(*editor);
    auto& modules = ui().modules();
    auto& areas = ui().layout().modules;
    // The modules are placed 230 apart and each is 220 wide, so module 2 starts at x = 480 and
    // module 4 at x = 940.
    for (size_t i = 0; i < areas.size(); ++i)
        areas[i].bounds = {20 + int(i) * 230, 620, 220, 200};

    modules[2].powerButton.setToggleState(true, juce::dontSendNotification);
    modules[4].powerButton.setToggleState(true, juce::dontSendNotification);
    window.clear();
    ui().tick();
    for (size_t i = 0; i < modules.size(); ++i)
    {
        // The expected request is the module's bounds grown by 16 and then clipped to the window,
        // the same margin the stutter test checks.
        const auto region = areas[i].bounds.expanded(16).getIntersection(editor->getLocalBounds());
        EXPECT_EQ(window.asked(region), i == 2 || i == 4) << "module " << i;
    }

    // Nothing changes between these two ticks, so no module region may be asked for.
    window.clear();
    ui().tick();
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_FALSE(
            window.asked(areas[i].bounds.expanded(16).getIntersection(editor->getLocalBounds())))
            << "module " << i;
}

TEST_F(StepLights, TitleIsRepaintedWhenTheFlickerChangesIt)
{
    auto& window = recordRepaints(*editor);
    const auto title = ui().titleArea();
    // The title area is grown by 4 on the left, top and right, and by 18 below (22 minus the 4
    // added on top), then clipped to the window.
    const auto region = juce::Rectangle<int>(title.getX() - 4, title.getY() - 4,
                                             title.getWidth() + 8, title.getHeight() + 22)
                            .getIntersection(editor->getLocalBounds());
    int repaints = 0;
    for (int tick = 0; tick < 3; ++tick)
    {
        // A flicker at full strength halves or fires again on the next tick: the title dims.
        ui().flicker() = 1.0f;
        window.clear();
        ui().tick();
        // A repaint is expected only when the title's alpha after the tick differs from its alpha
        // at full flicker strength.
        const bool changed = titleAlpha(ui().flicker()) != titleAlpha(1.0f);
        if (!region.isEmpty())
        {
            EXPECT_EQ(window.asked(region), changed) << "tick " << tick;
            repaints += changed ? 1 : 0;
        }
    }
    // At least one of the three ticks must have checked the region and repainted it. This means an
    // empty region or a flicker that never dims the title fails the test.
    EXPECT_GT(repaints, 0);
}
