# Compiler settings shared by every target of the project.

if(KEL_SANITIZE AND KEL_TSAN)
    message(FATAL_ERROR "KEL_SANITIZE and KEL_TSAN cannot be combined")
endif()

# AddressSanitizer and UBSan, float-to-integer overflow included; any report ends the test.
set(KEL_SANITIZER_FLAGS
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow)

if(KEL_SANITIZE)
    add_compile_options(${KEL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
    add_link_options(${KEL_SANITIZER_FLAGS})
endif()

if(KEL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Flags of our own code (not of third-party code built alongside).
function(kel_set_flags target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra
        -ffp-contract=off
        -fno-omit-frame-pointer
        $<$<BOOL:${KEL_WERROR}>:-Werror>)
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
