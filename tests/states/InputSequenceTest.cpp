// Input sequences read through the level factory from a level file: the chords and step times,
// a record without the list, and a list longer than the ten steps.
#include <gtest/gtest.h>

#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/InputSequence.h"
#include "game/level/LevelDataFile.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

using namespace bake;

// Builds one step whose chord is a single button: R2 when r2 is true, otherwise L1. Values carry
// no field names, so their order must follow the element's fields: L1, L2, L3, R1, R2, R3, then
// StepTime.
LevelWriterRecord Step(const LevelWriterClass& element, bool r2, int32_t time) {
  LevelWriterRecord r;
  r.classId = element.id;
  for (const char* b : {"L1", "L2", "L3", "R1"}) r.values.push_back(LevelValue::Bool(std::string(b) == "L1" && !r2));
  r.values.push_back(LevelValue::Bool(r2));
  r.values.push_back(LevelValue::Bool(false));
  r.values.push_back(LevelValue::Int(time));
  return r;
}

// Three records go through one file and one factory run, then are looked up by id: 10 with two
// steps, 11 with twelve, 12 with no list.
TEST(InputSequence, ReadThroughTheLevelFactory) {
  LevelWriterClass element;
  element.id = 9001;
  element.name = "Step";
  for (const char* b : {"L1", "L2", "L3", "R1", "R2", "R3"}) element.Add(b, LevelType::kBool, nullptr);
  element.Add("StepTime", LevelType::kInt, nullptr);
  LevelWriterClass sequence;
  sequence.id = InputSequence::kRecordType;
  sequence.name = "InputSequence";
  sequence.Add("InputSequence", LevelType::kNodeList);

  LevelWriter writer;
  writer.AddClass(sequence);
  LevelWriterRecord two;
  two.id = 10;
  two.classId = InputSequence::kRecordType;
  two.values.push_back(LevelValue::NodeList(element, {Step(element, true, 800), Step(element, false, 250)}));
  writer.AddRecord(two);
  LevelWriterRecord twelve;
  twelve.id = 11;
  twelve.classId = InputSequence::kRecordType;
  std::vector<LevelWriterRecord> steps;
  // Step times run 0, 100, ... 1100, so a step's time tells which position in the list it came
  // from.
  for (int i = 0; i < 12; ++i) steps.push_back(Step(element, false, 100 * i));
  twelve.values.push_back(LevelValue::NodeList(element, steps));
  writer.AddRecord(twelve);
  LevelWriterRecord empty;
  empty.id = 12;
  empty.classId = InputSequence::kRecordType;
  empty.values.push_back(std::string());  // no list in the record
  writer.AddRecord(empty);
  std::string bytes, error;
  ASSERT_TRUE(writer.Build(bytes, error)) << error;
  LevelDataFile file;
  ASSERT_TRUE(file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));

  // The kinds are registered before the run because the factory creates the sequences that the
  // table lookups below expect.
  RegisterLevelKinds();
  LevelFactoryContext context;
  LevelObjectFactory::Run(file, context);
  ObjectTable<InputSequence>* table = ObjectTable<InputSequence>::Get();
  ASSERT_NE(table, nullptr);
  const InputSequence* a = table->Find(10);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->GetStepCount(), 2);
  const InputSequence::Step* first = a->GetStep(0);
  // Buttons keep the field order, so index 4 is R2 and index 0 is L1.
  const bool chord[6] = {false, false, false, false, true, false};
  for (int b = 0; b < 6; ++b) EXPECT_EQ(first->buttons[b], chord[b]) << b;
  EXPECT_EQ(first->stepTime, 800);
  EXPECT_TRUE(a->GetStep(1)->buttons[0]);
  EXPECT_EQ(a->GetStep(1)->stepTime, 250);
  // An index at or past the step count gives null.
  EXPECT_EQ(a->GetStep(2), nullptr);
  const InputSequence* b = table->Find(11);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetStepCount(), InputSequence::kMaxSteps);
  // The tenth step still has 900, so the first ten are kept and those with 1000 and 1100 are
  // dropped.
  EXPECT_EQ(b->GetStep(9)->stepTime, 900);
  const InputSequence* c = table->Find(12);
  // A record without a list still produces an object, with zero steps.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetStepCount(), 0);

  // Registration and the table outlive the test body, so both are undone here.
  UnregisterLevelKinds();
  DeleteLevelObjects();
  ObjectTable<InputSequence>::DestroyInstance();
}

}  // namespace
