/*
 * Lists the factory program names in the order the processor must report them, for tests to
 * compare with getProgramName.
 */
#pragma once

// The factory programs' names in program order, as hosts list them.

namespace morthwick::test
{
// Program 0 is the one the processor starts on.
constexpr int factoryProgramCount = 17;
// The array bound is the count, so an extra name fails to compile. A missing name instead leaves a
// trailing null pointer.
constexpr const char* factoryProgramNames[factoryProgramCount] = {"Init (Clean)",
                                                                  "Demon",
                                                                  "Tibbet's Playhouse",
                                                                  "The Haunting",
                                                                  "Morthwick",
                                                                  "Legion",
                                                                  "Hellhound",
                                                                  "The Entity",
                                                                  "Static From Beyond",
                                                                  "Old Witch",
                                                                  "Siren of the Dead",
                                                                  "Ventriloquist Dummy",
                                                                  "Behind You",
                                                                  "The Drowned",
                                                                  "Found Footage",
                                                                  "Cult Chant",
                                                                  "Wendigo"};
} // namespace morthwick::test
