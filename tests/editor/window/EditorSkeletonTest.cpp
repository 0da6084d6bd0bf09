// The window can be created from a real processor without a display and torn down again.

#include "EditorInspector.h"

#include <gtest/gtest.h>

TEST(EditorWindow, OpensAtItsDefaultSizeWithoutADisplay)
{
    MorthwickProcessor processor;
    MorthwickEditor editor(processor);
    EXPECT_EQ(editor.getWidth(), 1180);
    EXPECT_EQ(editor.getHeight(), 850);
    EditorInspector inspector{editor};
    EXPECT_EQ(&inspector.processor(), &processor);
}
