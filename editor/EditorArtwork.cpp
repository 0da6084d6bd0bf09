#include "MorthwickEditor.h"

void MorthwickEditor::renderBackground() {}
