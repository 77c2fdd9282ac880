import { test, expect } from './fixtures';

test('the harness mounts one component with its props under the same policy', async ({ openHarness }) => {
  const harness = await openHarness('ContactAvatar', { name: 'Ada Lovelace', size: 40 }, { commands: {} });
  await expect(harness.page.getByText('AL')).toBeVisible();
  expect(harness.problems).toEqual([]);
});
