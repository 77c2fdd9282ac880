import { invoke } from '$lib/bridge/native';
import { crmRequest } from '$lib/workspace/crm';
import { userErrorText } from '$lib/errors/errorText';
import { signalMoveFor, validatePlaybookCard, type TriggerClass } from '../playbook';
import {
  battlecardList,
  businessFrameArgs,
  readBattlecards,
  readBusinessFrame,
  readSignalPolicy,
  removedCard,
  signalPolicyBody,
  type BusinessFrame,
  type DefaultCard,
  type RemovedCard,
  type SignalPolicy,
  type TeamCard
} from '../playbookForm';

const LOAD_FAILED = 'Playbook could not load.';
const SAVE_FAILED = 'Voro could not save the Playbook.';
const BATTLECARDS = '/v1/team/battlecards';
const SIGNAL_POLICY = '/v1/team/signal-policy';

export type PlaybookSectionId = 'company' | 'signals' | 'guardrails';

const emptyFrame = (): BusinessFrame => ({
  company_name: '',
  product_icp: '',
  sales_motion: '',
  act_boundaries: '',
  objection_handlers: '',
  pricing_notes: ''
});

/** The Playbook form: the business frame, the signal cards and the guardrails, loaded and saved together. */
export class PlaybookEditor {
  frame = $state<BusinessFrame>(emptyFrame());
  defaults = $state<DefaultCard[]>([]);
  cards = $state<TeamCard[]>([]);
  removed = $state<RemovedCard[]>([]);
  policy = $state<SignalPolicy>({ enabled: true, attention_mode: 'balanced', competitorsText: '' });
  openSection = $state<PlaybookSectionId | null>(null);
  openCard = $state<string | null>(null);
  loading = $state(false);
  saving = $state(false);
  loaded = $state(false);
  error = $state<string | null>(null);
  success = $state<string | null>(null);
  switchingDefault = $state<string | null>(null);
  #added = 0;

  async load(force = false): Promise<void> {
    if (this.loaded && !this.error && !force) return;
    this.error = null;
    if (!force) this.success = null;
    this.loading = true;
    try {
      const [frame, cards, policy] = await Promise.all([
        invoke('team_get_business_frame'),
        crmRequest('GET', BATTLECARDS),
        crmRequest('GET', SIGNAL_POLICY)
      ]);
      this.frame = readBusinessFrame(frame);
      const { defaults, team } = readBattlecards(cards);
      this.defaults = defaults;
      this.cards = team;
      this.policy = readSignalPolicy(policy);
      this.removed = [];
      this.loaded = true;
    } catch (error) {
      this.error = userErrorText(error, LOAD_FAILED);
    } finally {
      this.loading = false;
    }
  }

  toggleSection(section: PlaybookSectionId): void {
    this.openSection = this.openSection === section ? null : section;
    this.openCard = null;
  }

  toggleCard(key: string): void {
    this.openCard = this.openCard === key ? null : key;
  }

  addCard(): void {
    const key = `new-${this.cards.length}-${(this.#added += 1)}`;
    this.cards.push({
      id: null,
      key,
      trigger_class: 'pricing',
      title: '',
      signal_move: signalMoveFor('pricing', null),
      guidance: '',
      trigger_phrases_text: '',
      rowError: null
    });
    this.openSection = 'signals';
    this.openCard = key;
  }

  removeCard(key: string): void {
    const card = this.cards.find((candidate) => candidate.key === key);
    if (!card) return;
    this.cards = this.cards.filter((candidate) => candidate !== card);
    this.openCard = null;
    if (card.id !== null) this.removed.push(removedCard({ ...card, id: card.id }));
  }

  setClass(card: TeamCard, triggerClass: TriggerClass): void {
    card.trigger_class = triggerClass;
    card.signal_move = signalMoveFor(triggerClass, null);
    card.rowError = null;
  }

  setMove(card: TeamCard, move: string): void {
    card.signal_move = move;
    card.rowError = null;
  }

  get momentCount(): number {
    return this.defaults.filter((card) => card.active).length + this.cards.length;
  }

  async switchDefault(card: DefaultCard, editable: boolean): Promise<void> {
    if (!editable || this.switchingDefault) return;
    const active = !card.active;
    this.switchingDefault = card.id;
    this.error = null;
    try {
      await crmRequest('PATCH', `${BATTLECARDS}/defaults`, { defaults: [{ id: card.id, active }] });
      card.active = active;
      this.success = active ? `“${card.title}” is on for your next call.` : `“${card.title}” is off.`;
    } catch (error) {
      this.error = userErrorText(error, SAVE_FAILED);
    } finally {
      this.switchingDefault = null;
    }
  }

  /** Validates every team card, then saves the frame, the cards (when there is anything to send) and the policy. */
  async save(editable: boolean, onsaved?: () => void): Promise<void> {
    if (!editable || this.saving) return;
    let failed = false;
    for (const card of this.cards) {
      card.rowError = validatePlaybookCard(card);
      failed ||= card.rowError !== null;
    }
    if (failed) {
      this.success = null;
      this.error = 'Fix the highlighted card errors before saving.';
      return;
    }
    this.saving = true;
    this.error = null;
    this.success = null;
    try {
      await invoke('team_patch_business_frame', businessFrameArgs(this.frame));
      // Plain copies: the bridge sends data, not the form's reactive objects.
      const list = battlecardList($state.snapshot(this.cards), $state.snapshot(this.removed));
      if (list.length > 0) await crmRequest('PATCH', BATTLECARDS, { battlecards: list });
      await crmRequest('PATCH', SIGNAL_POLICY, signalPolicyBody(this.policy));
      this.removed = [];
      this.success = 'Saved — this applies on your next call.';
      onsaved?.();
      this.saving = false;
      await this.load(true);
    } catch (error) {
      this.error = userErrorText(error, SAVE_FAILED);
    } finally {
      this.saving = false;
    }
  }
}
