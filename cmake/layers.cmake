# The folders of src/ and the folders each one builds on directly.  A folder may use the
# folders it names here and everything those use in turn:
#   runtime < state < input < chemistry < grain < reaction
#                            chemistry < transport < output < preparation < run
#                                        transport < reaction
# and run may use all.  CMakeLists.txt links one library per folder from this list, and
# cmake/check_layering.cmake refuses an include that goes against it.
set(TORVA_FOLDERS runtime state input chemistry grain reaction transport output preparation run)
set(TORVA_USES_runtime)
set(TORVA_USES_state runtime)
set(TORVA_USES_input state)
set(TORVA_USES_chemistry input)
set(TORVA_USES_grain chemistry)
set(TORVA_USES_reaction grain transport)
set(TORVA_USES_transport chemistry)
set(TORVA_USES_output transport)
set(TORVA_USES_preparation output)
set(TORVA_USES_run preparation reaction)
