# English -> Russian (included from CMakeLists.txt): the list of the Russian generator's inherent
# tags the transfer stage (tolmaro-transfer-en-ru, made with the other stages) reads, and the
# eng-rus mode file.

# lemma TAB part of speech TAB tags between the part of speech and the inflection, read off the
# generator itself (lt-print), so that the transfer writes exactly the tags it knows.
set(en_ru_lexicon ${TOLMARO_RUS_ENG_DATA_DIR}/en_ru_lexicon.txt)
file(MAKE_DIRECTORY ${TOLMARO_RUS_ENG_DATA_DIR})  # the shell writes into it before any other rule
add_custom_command(
  OUTPUT ${en_ru_lexicon}
  COMMAND ${TOLMARO_LT_PRINT} ${rus_ukr}/ukr-rus.autogen.bin > ${CMAKE_CURRENT_BINARY_DIR}/ukr-rus.autogen.att
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/en_ru_lexicon.py
          < ${CMAKE_CURRENT_BINARY_DIR}/ukr-rus.autogen.att > ${en_ru_lexicon}
  COMMAND ${CMAKE_COMMAND} -E remove ${CMAKE_CURRENT_BINARY_DIR}/ukr-rus.autogen.att
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/en_ru_lexicon.py
  COMMENT "Inherent tags of the Russian generator's lemmas"
  VERBATIM)
# Our constraints on the English analysis (eng-rus.rlx), compiled for cg-proc.
find_program(TOLMARO_CG_COMP cg-comp REQUIRED)
set(eng_rus_rlx ${TOLMARO_RUS_ENG_DATA_DIR}/eng-rus.rlx.bin)
add_custom_command(
  OUTPUT ${eng_rus_rlx}
  COMMAND ${TOLMARO_CG_COMP} ${CMAKE_CURRENT_LIST_DIR}/eng-rus.rlx ${eng_rus_rlx}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/eng-rus.rlx
  COMMENT "Constraints on the English analysis"
  VERBATIM)
# The transfer's own words (en_ru_words.tsv), copied as they are.
set(en_ru_words ${TOLMARO_RUS_ENG_DATA_DIR}/en_ru_words.tsv)
add_custom_command(
  OUTPUT ${en_ru_words}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/en_ru_words.tsv ${en_ru_words}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/en_ru_words.tsv
  VERBATIM)
add_custom_target(tolmaro_eng_rus_data ALL DEPENDS ${en_ru_lexicon} ${eng_rus_rlx} ${en_ru_words})
add_dependencies(tolmaro_eng_rus_data tolmaro-transfer-en-ru)
add_dependencies(tolmaro_rus_eng_data tolmaro_eng_rus_data)

# English analysis and tagging from eng-cat (its English data is GPL-3+, as the Russian data),
# the dictionary turned round, our transfer, Russian generation.
file(WRITE ${TOLMARO_MODES_DIR}/eng-rus.mode
     "lt-proc -w ${eng_cat}/eng-cat.automorf.bin | cg-proc -w ${eng_cat}/eng-cat.rlx.bin | cg-proc -w ${data}/eng-rus.rlx.bin | apertium-tagger -g ${eng_cat}/eng-cat.prob | apertium-pretransfer | lt-proc -b ${data}/eng-rus.autobil.bin | ${libexec}/tolmaro-transfer-en-ru -z ${data} | lt-proc $1 ${rus_ukr}/ukr-rus.autogen.bin | lt-proc -p ${rus_ukr}/ukr-rus.autopgen.bin\n")

install(FILES ${en_ru_lexicon} ${eng_rus_rlx} ${en_ru_words} DESTINATION share/tolmaro/rus-eng COMPONENT tolmaro-rus-eng OPTIONAL)
install(TARGETS tolmaro-transfer-en-ru DESTINATION libexec/tolmaro COMPONENT tolmaro-rus-eng OPTIONAL)
