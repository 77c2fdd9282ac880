import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/svelte';
import { installFakeNative } from '../../../tests/fake-native';
import { contractByArgs } from '../../../tests/contracts';
import { settle } from '../../../tests/settle';
import RecordFieldsEditor from './RecordFieldsEditor.svelte';

describe('record custom fields', () => {
  it('keeps changes local until flushed, then saves only the changed ones', async () => {
    const fake = installFakeNative({
      commands: {
        crm_api: {
          byArgs: [
            ...contractByArgs(['crm_api#schema']).byArgs,
            { args: { method: 'GET', path: '/v1/crm/records/deal/d%2F1/values' }, answer: { result: { values: [{ attribute_id: 'attr-seats', number: 40 }] } } },
            { args: { method: 'PUT' }, answer: { result: { values: [{ attribute_id: 'attr-seats', number: 40 }, { attribute_id: 'attr-review', text: 'Passed' }] } } }
          ]
        }
      }
    });
    const view = render(RecordFieldsEditor, { props: { objectKey: 'deal', recordId: 'd/1' } });
    await settle();
    expect((screen.getByLabelText('Seats') as HTMLInputElement).value).toBe('40');
    await fireEvent.input(screen.getByLabelText('Security review'), { target: { value: ' Passed ' } });
    expect(fake.callsOf('crm_api').filter((call) => call.method === 'PUT')).toEqual([]);

    const editor = view.component as unknown as { flush(): Promise<boolean> };
    const flushed = await editor.flush();
    await settle(2);
    expect([flushed, screen.queryByRole('alert')?.textContent ?? '']).toEqual([true, '']);
    expect(fake.callsOf('crm_api').filter((call) => call.method === 'PUT')).toEqual([
      { method: 'PUT', path: '/v1/crm/records/values', body: { object_key: 'deal', record_id: 'd/1', values: [{ attribute_id: 'attr-review', text: 'Passed' }] } }
    ]);
    expect(await editor.flush()).toBe(true);
    expect(fake.callsOf('crm_api').filter((call) => call.method === 'PUT')).toHaveLength(1);
  });
});
