# Compiler settings shared by every target of the project.

if(KEL_SANITIZE AND KEL_TSAN)
    message(FATAL_ERROR "KEL_SANITIZE and KEL_TSAN cannot be combined")
endif()

# AddressSanitizer and UBSan, float-to-integer overflow included; any report ends the test.
set(KEL_SANITIZER_FLAGS
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow)

# The sanitizers of a KEL_SANITIZE or KEL_TSAN build, attached to each of our targets: a target
# is compiled with them and passes them on to whatever links it, so that a project that adds
# ours with add_subdirectory() links the sanitizer run-times too.
if(KEL_SANITIZE)
    set(KEL_TARGET_SANITIZER_FLAGS ${KEL_SANITIZER_FLAGS})
elseif(KEL_TSAN)
    set(KEL_TARGET_SANITIZER_FLAGS -fsanitize=thread)
else()
    set(KEL_TARGET_SANITIZER_FLAGS)
endif()

# Flags of our own code (not of third-party code built alongside).
function(kel_set_flags target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra
        -ffp-contract=off
        -fno-omit-frame-pointer
        ${KEL_TARGET_SANITIZER_FLAGS}
        $<$<BOOL:${KEL_WERROR}>:-Werror>)
    if(KEL_TARGET_SANITIZER_FLAGS)
        target_link_options(${target} PUBLIC ${KEL_TARGET_SANITIZER_FLAGS})
    endif()
endfunction()

# libFuzzer build: clang only, every target instrumented for coverage with ASan and UBSan;
# the fuzz targets link libFuzzer's main themselves.
if(KEL_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KEL_BUILD_FUZZ needs clang: configure a separate build with "
                            "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (see scripts/fuzz)")
    endif()
    if(KEL_SANITIZE OR KEL_TSAN)
        message(FATAL_ERROR "KEL_BUILD_FUZZ brings its own sanitizers")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link ${KEL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${KEL_SANITIZER_FLAGS})
endif()
