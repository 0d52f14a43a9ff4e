# JUCE 7 from Debian's module sources (juce-modules-source-data), built once per build tree as
# one static library, `juce`. Its configuration travels with the target, so that every unit that
# includes a JUCE header sees the same settings as the library.

set(KEL_JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "Folder of the JUCE module sources")

set(KEL_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_opengl)

foreach(module IN LISTS KEL_JUCE_MODULES)
    if(NOT EXISTS "${KEL_JUCE_MODULES_DIR}/${module}/${module}.cpp")
        message(FATAL_ERROR "JUCE module ${module} not found under ${KEL_JUCE_MODULES_DIR} "
                            "(install juce-modules-source-data with scripts/setup)")
    endif()
    list(APPEND KEL_JUCE_SOURCES "${KEL_JUCE_MODULES_DIR}/${module}/${module}.cpp")
endforeach()

find_package(PkgConfig REQUIRED)
pkg_check_modules(KEL_JUCE_DEPS REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(X11 REQUIRED)

add_library(juce STATIC ${KEL_JUCE_SOURCES})
# Third-party code: its headers are system headers for our units, and its own warnings are not ours.
target_include_directories(juce SYSTEM PUBLIC ${KEL_JUCE_MODULES_DIR})
target_include_directories(juce SYSTEM PRIVATE ${X11_INCLUDE_DIR})
target_compile_options(juce PRIVATE -w)
# Under ThreadSanitizer JUCE is instrumented too: its threads hand over through std::atomic
# (a finished thread clears its handle, which stopThread waits for), and TSan sees atomics
# only in instrumented code; else it reports the stopped thread's last lock against the
# destruction of its owner (JUCE's timer thread at shut-down).
if(KEL_TSAN)
    target_compile_options(juce PRIVATE -fsanitize=thread)
endif()
target_compile_features(juce PUBLIC cxx_std_17)
set_target_properties(juce PROPERTIES CXX_EXTENSIONS OFF)

set(KEL_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_STANDALONE_APPLICATION=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Debug builds route assertions through juce::Logger, where the GUI tests catch them.
    $<$<CONFIG:Debug>:JUCE_LOG_ASSERTIONS=1>)
foreach(module IN LISTS KEL_JUCE_MODULES)
    list(APPEND KEL_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(juce PUBLIC ${KEL_JUCE_DEFINITIONS})

target_link_libraries(juce PUBLIC
    PkgConfig::KEL_JUCE_DEPS
    OpenGL::GL
    Threads::Threads
    rt
    ${CMAKE_DL_LIBS})
