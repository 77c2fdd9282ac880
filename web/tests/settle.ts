// The fake native side answers and delivers on later timer turns. Waiting a fixed number of turns (rather than a
// fixed time) lets every chained answer run however loaded the machine is.
export async function settle(turns = 20): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
