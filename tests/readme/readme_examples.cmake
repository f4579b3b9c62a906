# Compiles every ```c block of README.md as a C file of its own (a #line directive points the
# compiler's messages at README.md), links them with readme_examples.c and the shared library,
# and runs the program on INPUT. A block that stops compiling cleanly or working fails the test.
# cmake -D README=... -D DRIVER=... -D SCRATCH=... -D C_COMPILER=... -D INCLUDE_DIR=...
#       -D LIBRARY=... -D INPUT=... [-D SANITIZE=ON] -P readme_examples.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(READ ${README} readme)

set(opening "\n```c\n")
string(LENGTH "${opening}" opening_length)
set(sources "")
set(consumed 0)  # characters of the README before `rest`
set(rest "${readme}")
while(TRUE)
  string(FIND "${rest}" "${opening}" start)
  if(start EQUAL -1)
    break()
  endif()
  math(EXPR code_start "${start} + ${opening_length}")
  string(SUBSTRING "${rest}" ${code_start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "README.md: a ```c block is never closed")
  endif()
  math(EXPR code_length "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${code_length} code)
  string(SUBSTRING "${rest}" ${code_length} -1 rest)

  # The block's first line, counted from the README's start.
  math(EXPR consumed "${consumed} + ${code_start}")
  string(SUBSTRING "${readme}" 0 ${consumed} before)
  string(REGEX MATCHALL "\n" line_ends "${before}")
  list(LENGTH line_ends line)
  math(EXPR line "${line} + 1")
  math(EXPR consumed "${consumed} + ${code_length}")

  list(LENGTH sources index)
  set(source ${SCRATCH}/readme_example_${index}.c)
  file(WRITE ${source} "#line ${line} \"README.md\"\n${code}")
  list(APPEND sources ${source})
endwhile()
if(NOT sources)
  message(FATAL_ERROR "README.md has no ```c block")
endif()

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
set(program ${SCRATCH}/readme_examples)
execute_process(COMMAND ${C_COMPILER} -std=c99 -pedantic-errors -Wall -Wextra -Werror -O2 ${sanitize_flags}
    -I${INCLUDE_DIR} ${sources} ${DRIVER} ${LIBRARY} -Wl,-rpath,${library_dir} -o ${program}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's C examples do not compile (${status}):\n${out}\n${err}")
endif()
# A loop that never ends fails within a minute.
execute_process(COMMAND ${program} ${INPUT} TIMEOUT 60 RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the README's C examples failed (${status}):\n${out}\n${err}")
endif()
message(STATUS "${out}")
