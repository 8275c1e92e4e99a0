# Included by the project (CMakeLists.txt), by the fuzz targets' own project
# (fuzz/) and by the WebAssembly build (web/, with ZYNTAR_LAYERS_NO_HOST set
# and without SDL), after finding SDL2 and SDL2_image and setting ZYNTAR_VERSION
# (what the command line shows) and ZYNTAR_LAYER_OPTIONS (compile options of
# the machine's code, may be empty).
get_filename_component(ZYNTAR_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
# Capstone is included as <capstone/capstone.h> everywhere, so it is found by
# that header rather than through pkg-config (whose include directory is the
# capstone/ folder itself, and which a Windows build of Capstone lacks).
find_path(CAPSTONE_INCLUDE_DIR capstone/capstone.h REQUIRED)
find_library(CAPSTONE_LIBRARY capstone REQUIRED)

# The emulated machine in three layers, each a library linked to the one below:
#   zyntar_cpu  (core/, translated/): decoder, semantics, memory, both back ends;
#               what it needs from the PC goes through cpu_hooks (core/machine.h)
#   zyntar_pc   (pc/, dos/, vga/, sound/): the PC's devices and services, the
#               run loop, saved states; what it needs from the host goes
#               through its hook tables (timing_host, sound_device, ...)
#   zyntar_host (platform/): SDL, window, input, automation, the hooks' SDL side
# A layer compiles against an include root of its own in the build tree that
# links only its own and the lower layers' folders (build/layers/LAYER/DIR), so
# that an include of a higher layer's header does not compile; SDL's headers
# reach the host layer alone. ctest -R layers checks the rule.
set(ZYNTAR_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)
# The layers from the bottom up, each with its own folders: the one list the
# libraries, their include roots and the layer tests (tests/layers/) take
# their folders from. ZYNTAR_LAYER_DIRS_<layer> holds a layer's folders and
# those of every layer below.
set(ZYNTAR_LAYERS cpu pc host)
set(ZYNTAR_LAYER_OWN_DIRS_cpu core translated)
set(ZYNTAR_LAYER_OWN_DIRS_pc pc dos vga sound)
set(ZYNTAR_LAYER_OWN_DIRS_host platform)
# The folder of the PC layer that holds the machine itself (the register, the
# run loop, the start-up); the others hold its devices.
set(ZYNTAR_LAYER_MACHINE_DIR pc)
set(zyntar_below)
foreach(layer ${ZYNTAR_LAYERS})
  list(APPEND zyntar_below ${ZYNTAR_LAYER_OWN_DIRS_${layer}})
  set(ZYNTAR_LAYER_DIRS_${layer} ${zyntar_below})
endforeach()
unset(zyntar_below)
# The file that installs a layer's hooks before main goes into every program
# (or shared module) linked with the layer, not into the libraries between.
set(ZYNTAR_PROGRAM_TYPES "EXECUTABLE;MODULE_LIBRARY;SHARED_LIBRARY")
function(zyntar_layer_hooks layer file)
  target_sources(zyntar_${layer} INTERFACE
    "$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,${ZYNTAR_PROGRAM_TYPES}>:${ZYNTAR_SOURCE_DIR}/${file}>")
endfunction()

# zyntar_layer(<layer>): the library zyntar_<layer>, of the layer's own folders.
function(zyntar_layer layer)
  file(MAKE_DIRECTORY ${ZYNTAR_LAYERS_DIR}/${layer})
  foreach(dir ${ZYNTAR_LAYER_DIRS_${layer}})
    file(CREATE_LINK ${ZYNTAR_SOURCE_DIR}/${dir} ${ZYNTAR_LAYERS_DIR}/${layer}/${dir} SYMBOLIC)
  endforeach()
  set(globs)
  foreach(dir ${ZYNTAR_LAYER_OWN_DIRS_${layer}})
    list(APPEND globs ${ZYNTAR_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  # The program entry, and the hooks every program of the layer gets (below).
  list(FILTER sources EXCLUDE REGEX "/(platform/main|platform/winmain|[a-z]+/hooks_installed)\\.cpp$")
  add_library(zyntar_${layer} STATIC ${sources})
  # Position-independent and hidden, so that the libretro core (a shared
  # module) links the same libraries: its globals stay its own and cost no
  # more than in a program.
  set_target_properties(zyntar_${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(zyntar_${layer} PUBLIC ${ZYNTAR_LAYERS_DIR}/${layer})
  target_compile_options(zyntar_${layer} PRIVATE -Wall -Wextra -Wno-unused-parameter
    $<$<CXX_COMPILER_ID:GNU>:-Wno-format-truncation> ${ZYNTAR_LAYER_OPTIONS})
endfunction()

zyntar_layer(cpu)
target_include_directories(zyntar_cpu PUBLIC ${CAPSTONE_INCLUDE_DIR})
target_link_libraries(zyntar_cpu PUBLIC ${CAPSTONE_LIBRARY})
# The executor's handlers store every flag byte of R one by one: GCC's merging
# of those stores into one wide store costs more shifts than it saves.
set_source_files_properties(${ZYNTAR_SOURCE_DIR}/translated/executor.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fno-store-merging>")

zyntar_layer(pc)
target_link_libraries(zyntar_pc PUBLIC zyntar_cpu)
# The PC's part of cpu_hooks goes into every program linked with it, set before main.
zyntar_layer_hooks(pc pc/hooks_installed.cpp)

# A build without SDL (the WebAssembly build, web/) stops at the PC layer: its
# front end brings its own host.
if(ZYNTAR_LAYERS_NO_HOST)
  return()
endif()
zyntar_layer(host)
# Every main here is the program's own: SDL must not rename it (on Windows it
# would become SDL_main, and the run-time's start-up would never reach it).
target_compile_definitions(zyntar_host PUBLIC SDL_MAIN_HANDLED)
target_link_libraries(zyntar_host PUBLIC zyntar_pc SDL2::SDL2 SDL2_image::SDL2_image)
# The SDL host's hooks go into every program linked with it, set before main.
zyntar_layer_hooks(host platform/hooks_installed.cpp)
# Only the command line's file knows the version, so a new version rebuilds that one file.
set_source_files_properties(${ZYNTAR_SOURCE_DIR}/platform/cmdline.cpp PROPERTIES
  COMPILE_DEFINITIONS "ZYNTAR_VERSION=\"${ZYNTAR_VERSION}\"")

